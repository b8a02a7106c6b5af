import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../ui/Select";
import { useSettingsDialog } from "./context";
import { FONTS, THEME_OPTIONS, withCurrent } from "./options";
import { SettingsField } from "./SettingsField";

export function AppearanceTab() {
  const settings = useSettingsDialog((s) => s.settings);
  const setAppearance = useSettingsDialog((s) => s.setAppearance);
  const setFont = useSettingsDialog((s) => s.setFont);
  if (!settings) return null;

  return (
    <div className="flex flex-col gap-4">
      <SettingsField label="Theme">
        {(id) => (
          <Select value={settings.appearance} onValueChange={(value) => value !== null && setAppearance(value)}>
            <SelectTrigger id={id}>
              <SelectValue>
                {(value: string) => THEME_OPTIONS.find((option) => option.value === value)?.label ?? value}
              </SelectValue>
            </SelectTrigger>
            <SelectContent>
              {THEME_OPTIONS.map(({ value, label }) => (
                <SelectItem key={value} value={value}>
                  {label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        )}
      </SettingsField>
      <SettingsField label="Font">
        {(id) => (
          <ListSelect
            id={id}
            entries={withCurrent(FONTS, settings.font)}
            value={settings.font}
            placeholder="Select a font"
            onChange={setFont}
          />
        )}
      </SettingsField>
    </div>
  );
}

/** A drop-down of plain texts, each shown as itself; "" means nothing chosen. */
export function ListSelect(props: { id: string; entries: string[]; value: string; placeholder: string; onChange: (value: string) => void }) {
  const { id, entries, value, placeholder, onChange } = props;
  return (
    <Select value={value === "" ? null : value} onValueChange={(next) => next !== null && onChange(next)}>
      <SelectTrigger id={id}>
        <SelectValue placeholder={placeholder} />
      </SelectTrigger>
      <SelectContent>
        {entries.map((entry) => (
          <SelectItem key={entry} value={entry}>
            {entry}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
