// The class lists the first screen draws (the project list, its buttons, the welcome text, the
// composer and the status bar), merged ahead: drawing them then needs no tailwind-merge, whose
// tables take a few milliseconds to build at its first use. Each value is twMerge's answer for
// its key (cn.test.ts checks both that and that the first screen asks for nothing else); a list
// not found here is merged as usual.
export const MERGED_AHEAD = new Map<string, string>([
  // Button: outline, sm, full width ("New Project")
  [
    "inline-flex shrink-0 items-center justify-center rounded-lg border border-transparent whitespace-nowrap select-none transition-all outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 active:translate-y-px disabled:pointer-events-none disabled:opacity-50 [&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4 border-border bg-background hover:bg-muted hover:text-foreground dark:border-input dark:bg-input/30 dark:hover:bg-input/50 h-7 gap-1 rounded-[min(var(--radius-md),12px)] px-2.5 text-[0.8rem] font-medium w-full",
    "inline-flex shrink-0 items-center justify-center border whitespace-nowrap select-none transition-all outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 active:translate-y-px disabled:pointer-events-none disabled:opacity-50 [&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4 border-border bg-background hover:bg-muted hover:text-foreground dark:border-input dark:bg-input/30 dark:hover:bg-input/50 h-7 gap-1 rounded-[min(var(--radius-md),12px)] px-2.5 text-[0.8rem] font-medium w-full",
  ],
  // Button: default, sm ("Open Settings")
  [
    "inline-flex shrink-0 items-center justify-center rounded-lg border border-transparent whitespace-nowrap select-none transition-all outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 active:translate-y-px disabled:pointer-events-none disabled:opacity-50 [&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4 bg-primary text-primary-foreground hover:bg-primary/80 h-7 gap-1 rounded-[min(var(--radius-md),12px)] px-2.5 text-[0.8rem] font-medium",
    "inline-flex shrink-0 items-center justify-center border border-transparent whitespace-nowrap select-none transition-all outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 active:translate-y-px disabled:pointer-events-none disabled:opacity-50 [&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4 bg-primary text-primary-foreground hover:bg-primary/80 h-7 gap-1 rounded-[min(var(--radius-md),12px)] px-2.5 text-[0.8rem] font-medium",
  ],
  // Button: default, icon, size-9 (the composer's Send)
  [
    "inline-flex shrink-0 items-center justify-center rounded-lg border border-transparent whitespace-nowrap select-none transition-all outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 active:translate-y-px disabled:pointer-events-none disabled:opacity-50 [&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4 bg-primary text-primary-foreground hover:bg-primary/80 size-8 size-9",
    "inline-flex shrink-0 items-center justify-center rounded-lg border border-transparent whitespace-nowrap select-none transition-all outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 active:translate-y-px disabled:pointer-events-none disabled:opacity-50 [&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4 bg-primary text-primary-foreground hover:bg-primary/80 size-9",
  ],
  // The status bar's buttons and selects
  [
    "rounded-sm p-1 text-text-secondary transition-colors hover:bg-surface-hover hover:text-text-primary",
    "rounded-sm p-1 text-text-secondary transition-colors hover:bg-surface-hover hover:text-text-primary",
  ],
  [
    "h-7 min-w-0 rounded-sm border narrow:max-w-28 compact:max-w-40 bg-background px-2 font-mono text-xs text-text-primary outline-none focus:border-accent",
    "h-7 min-w-0 rounded-sm border narrow:max-w-28 compact:max-w-40 bg-background px-2 font-mono text-xs text-text-primary outline-none focus:border-accent",
  ],
]);
