import { Fragment, memo, useEffect, useMemo, useRef, useState } from "react";
import { usePacedCount } from "../hooks/usePacedCount";
import { createBlockSplitter } from "../lib/markdownBlocks";
import { drawBlock, forgetBlock } from "./markdown/blockRenderer";
import { StreamingTail, tailForm } from "./markdown/StreamingTail";

const MarkdownBlock = memo(function MarkdownBlock({ text }: { text: string }) {
  // A block whose text grows (the end of a streaming answer) keeps none of its earlier texts.
  const drawnBefore = useRef<string | null>(null);
  useEffect(() => {
    if (drawnBefore.current !== null && drawnBefore.current !== text) forgetBlock(drawnBefore.current);
    drawnBefore.current = text;
  }, [text]);
  return drawBlock(text);
});

// Blocks are drawn in groups, so that a redraw of a long answer compares a few groups rather
// than every block.
const GROUP_SIZE = 32;

const BlockGroup = memo(
  function BlockGroup({ blocks, first }: { blocks: string[]; first: number }) {
    return blocks.map((block, index) => (
      // A line feed between blocks, as between the top-level nodes of a text drawn whole.
      <Fragment key={index}>
        {first + index > 0 && "\n"}
        <MarkdownBlock text={block} />
      </Fragment>
    ));
  },
  (before, after) =>
    before.first === after.first &&
    before.blocks.length === after.blocks.length &&
    before.blocks.every((block, index) => block === after.blocks[index]),
);

export interface MarkdownProps {
  text: string;
  /** The text is still growing: the last block carries the streaming cursor. */
  streaming?: boolean;
}

/**
 * Markdown drawn block by block: a block is parsed again only when its own text changes, so a
 * growing answer re-parses just its last block. Many new blocks at once (a burst of pieces, a
 * long message opened) are drawn over several frames.
 */
export function Markdown({ text, streaming = false }: MarkdownProps) {
  const [split] = useState(createBlockSplitter);
  const blocks = useMemo(() => split(text), [split, text]);
  const shown = usePacedCount(blocks.length);
  // While the answer streams, its last block is still growing: a long one is drawn in pieces.
  const last = blocks.length - 1;
  const tail = streaming && shown === blocks.length ? tailForm(blocks[last]!) : null;
  const whole = tail && tail.kind !== "markdown" ? last : shown;
  const groups = [];
  for (let first = 0; first < whole; first += GROUP_SIZE) {
    const group = blocks.slice(first, Math.min(whole, first + GROUP_SIZE));
    groups.push(<BlockGroup key={first} blocks={group} first={first} />);
  }
  return (
    <div data-slot="markdown" data-streaming={streaming || undefined} className="markdown">
      {groups}
      {whole === last && tail && tail.kind !== "markdown" && (
        <Fragment key="tail">
          {last > 0 && "\n"}
          <StreamingTail form={tail} />
        </Fragment>
      )}
    </div>
  );
}
