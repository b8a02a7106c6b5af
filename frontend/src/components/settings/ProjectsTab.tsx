import { Input } from "../ui/Input";
import { ListSelect } from "./AppearanceTab";
import { useSettingsDialog } from "./context";
import { LICENSES, withCurrent } from "./options";
import { SettingsField } from "./SettingsField";

/** What new projects start with: their licence and the directory they are made in. */
export function ProjectsTab() {
  const settings = useSettingsDialog((s) => s.settings);
  const setLicense = useSettingsDialog((s) => s.setLicense);
  const setProjectDir = useSettingsDialog((s) => s.setProjectDir);
  if (!settings) return null;

  return (
    <div className="flex flex-col gap-4">
      <SettingsField label="Default License">
        {(id) => (
          <ListSelect
            id={id}
            entries={withCurrent(LICENSES, settings.default_license)}
            value={settings.default_license}
            placeholder="Select a license"
            onChange={setLicense}
          />
        )}
      </SettingsField>
      <SettingsField label="Default Project Directory">
        {(id) => (
          <Input
            id={id}
            value={settings.default_project_dir}
            onValueChange={setProjectDir}
            className="bg-surface font-mono"
            spellCheck={false}
          />
        )}
      </SettingsField>
    </div>
  );
}
