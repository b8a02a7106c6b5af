import type { MarkdownProps } from "./Markdown";
import { markdownChunk } from "../lazy/chunks";
import { useLazyModule } from "../lazy/lazyModule";

/**
 * Markdown drawn by the renderer of its own chunk, which loads when the first answer is shown.
 * Until it has loaded (a moment, once per page) the text shows as it stands, as plain text.
 */
export function LazyMarkdown({ text, streaming = false }: MarkdownProps) {
  const chunk = useLazyModule(markdownChunk);
  if (chunk) return <chunk.Markdown text={text} streaming={streaming} />;
  return (
    <div data-slot="markdown" data-streaming={streaming || undefined} className="markdown whitespace-pre-wrap">
      {text}
    </div>
  );
}
