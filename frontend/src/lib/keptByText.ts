/**
 * Values made from texts, kept by their text: the most recently used go last, once more than
 * `count` of them or more than `chars` characters of text in all are kept. A text longer than an
 * eighth of `chars` is never kept, so that one long text cannot push out all the others.
 */
export function keptByText<T>(count: number, chars: number) {
  const kept = new Map<string, T>();
  let keptChars = 0;
  const forget = (text: string) => {
    if (kept.delete(text)) keptChars -= text.length;
  };
  return {
    /** The value kept for `text`, now the most recently used; undefined if none is. */
    get(text: string): T | undefined {
      const found = kept.get(text);
      if (found !== undefined) {
        kept.delete(text);
        kept.set(text, found);
      }
      return found;
    },
    keep(text: string, value: T) {
      if (text.length > chars / 8) return;
      forget(text);
      kept.set(text, value);
      keptChars += text.length;
      for (const [oldest] of kept) {
        if (kept.size <= count && keptChars <= chars) break;
        forget(oldest);
      }
    },
    forget,
    /** How much is kept. */
    size: () => ({ count: kept.size, chars: keptChars }),
  };
}
