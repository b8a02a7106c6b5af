import { Fragment, memo, useMemo } from "react";
import ReactMarkdown, { defaultUrlTransform } from "react-markdown";
import { splitMarkdownBlocks } from "../lib/markdownBlocks";
import { markdownElements } from "./markdown/elements";

// CommonMark with no extensions. Raw HTML becomes literal text (`skipHtml` off: react-markdown
// turns every raw node into a text node, never into elements). The URL transform keeps an
// address that has no scheme or one of http, https, irc, ircs, mailto and xmpp (any case) and
// empties any other.
const MarkdownBlock = memo(function MarkdownBlock({ text }: { text: string }) {
  return (
    <ReactMarkdown components={markdownElements} skipHtml={false} urlTransform={defaultUrlTransform}>
      {text}
    </ReactMarkdown>
  );
});

export interface MarkdownProps {
  text: string;
  /** The text is still growing: the last block carries the streaming cursor. */
  streaming?: boolean;
}

/**
 * Markdown drawn block by block: a block is parsed again only when its own text changes, so a
 * growing answer re-parses just its last block.
 */
export function Markdown({ text, streaming = false }: MarkdownProps) {
  const blocks = useMemo(() => splitMarkdownBlocks(text), [text]);
  return (
    <div data-slot="markdown" data-streaming={streaming || undefined} className="markdown">
      {blocks.map((block, index) => (
        // A line feed between blocks, as between the top-level nodes of a text drawn whole.
        <Fragment key={index}>
          {index > 0 && "\n"}
          <MarkdownBlock text={block} />
        </Fragment>
      ))}
    </div>
  );
}
