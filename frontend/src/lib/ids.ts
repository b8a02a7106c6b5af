/** A fresh random version-4 UUID in its 36-character text form. */
export const newId = (): string => crypto.randomUUID();

/** The current time as ISO-8601 UTC text with milliseconds and a trailing Z. */
export const nowIso = (): string => new Date().toISOString();
