import { Menu as MenuPrimitive } from "@base-ui/react/menu";
import { cn } from "../../lib/cn";

export const Menu = MenuPrimitive.Root;
export const MenuTrigger = MenuPrimitive.Trigger;

/** The menu under its trigger, drawn under <body> above everything else. */
export function MenuContent({ className, ...props }: MenuPrimitive.Popup.Props) {
  return (
    <MenuPrimitive.Portal>
      <MenuPrimitive.Positioner className="z-50 outline-none" align="end" sideOffset={4}>
        <MenuPrimitive.Popup
          data-slot="menu-content"
          className={cn(
            "min-w-36 rounded-lg bg-surface p-1 font-mono text-xs text-text-primary shadow-lg ring-1 ring-foreground/10 outline-none data-open:animate-enter data-closed:animate-exit",
            className,
          )}
          {...props}
        />
      </MenuPrimitive.Positioner>
    </MenuPrimitive.Portal>
  );
}

export function MenuItem({ className, ...props }: MenuPrimitive.Item.Props) {
  return (
    <MenuPrimitive.Item
      data-slot="menu-item"
      className={cn(
        "flex cursor-default items-center gap-2 rounded-md px-2 py-1.5 outline-none select-none data-highlighted:bg-surface-hover",
        className,
      )}
      {...props}
    />
  );
}
