import { Fragment, memo, useContext, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { usePacedCount } from "../hooks/usePacedCount";
import { createBlockSplitter } from "../lib/markdownBlocks";
import { drawBlock, forgetBlock } from "./markdown/blockRenderer";
import { ConversationScrollBox, HighlightWhenSeen } from "./markdown/highlightWhenSeen";
import { parseAhead, takeParsed } from "./markdown/parseAhead";
import { StreamingTail, tailForm } from "./markdown/StreamingTail";

export { prepareParseAhead } from "./markdown/parseAhead";

const MarkdownBlock = memo(function MarkdownBlock({ text }: { text: string }) {
  // A block whose text grows (the end of a streaming answer) keeps none of its earlier texts.
  const drawnBefore = useRef<string | null>(null);
  useEffect(() => {
    if (drawnBefore.current !== null && drawnBefore.current !== text) forgetBlock(drawnBefore.current);
    drawnBefore.current = text;
  }, [text]);
  return drawBlock(text, takeParsed(text));
});

// Blocks are drawn in groups, so that a redraw of a long answer compares a few groups rather
// than every block. A group's blocks not drawn yet are null.
const GROUP_SIZE = 32;

type ScrollBox = RefObject<HTMLElement | null> | null;

const BlockGroup = memo(
  function BlockGroup({
    blocks,
    first,
    away,
    awayBox,
  }: {
    blocks: (string | null)[];
    first: number;
    /** How many of the blocks, from the first, are drawn away from a growing answer's end. */
    away: number;
    /** In an answer that grew while shown, where those blocks wait to be seen; else undefined. */
    awayBox?: ScrollBox;
  }) {
    const box = useContext(HighlightWhenSeen);
    return blocks.map(
      (block, index) =>
        block !== null && (
          // A line feed between blocks, as between the top-level nodes of a text drawn whole.
          <Fragment key={index}>
            {first + index > 0 && "\n"}
            {awayBox === undefined ? (
              <MarkdownBlock text={block} />
            ) : (
              <HighlightWhenSeen.Provider value={index < away ? awayBox : box}>
                <MarkdownBlock text={block} />
              </HighlightWhenSeen.Provider>
            )}
          </Fragment>
        ),
    );
  },
  (before, after) =>
    before.first === after.first &&
    before.away === after.away &&
    before.awayBox === after.awayBox &&
    before.blocks.length === after.blocks.length &&
    before.blocks.every((block, index) => block === after.blocks[index]),
);

/**
 * The blocks of an answer that grew while shown, drawn at once at its end while the blocks before
 * them are still being drawn: the view follows the end, so the reader sees those first. Enough
 * to fill the view once the answer is complete; fewer while a burst of it is still coming, as
 * they are drawn again at each redraw.
 */
const END_BLOCKS = 12;
const STREAMING_END_BLOCKS = 4;
/**
 * Blocks of an answer that grew while shown (a burst of it) waiting to be drawn, beyond this
 * many, are parsed ahead off the page's thread.
 */
const PARSE_AHEAD_BLOCKS = 32;

export interface MarkdownProps {
  text: string;
  /** The text is still growing: the last block carries the streaming cursor. */
  streaming?: boolean;
}

/**
 * Markdown drawn block by block: a block is parsed again only when its own text changes, so a
 * growing answer re-parses just its last block. Many new blocks at once (a burst of pieces, a
 * long message opened) are drawn over several frames; in an answer that grew while shown, its
 * last blocks first.
 */
export function Markdown({ text, streaming = false }: MarkdownProps) {
  const [split] = useState(createBlockSplitter);
  const [grew, setGrew] = useState(streaming);
  if (streaming && !grew) setGrew(true);
  const blocks = useMemo(() => split(text), [split, text]);
  const scrollBox = useContext(ConversationScrollBox);
  // While a burst streams in, only its end is drawn; the blocks before it once it is over.
  const endBlocks = !grew ? 0 : streaming ? STREAMING_END_BLOCKS : END_BLOCKS;
  const { head, tailStart } = usePacedCount(blocks.length, endBlocks, streaming);
  // Finished blocks waiting to be drawn (the last one grows while the answer streams): parsed
  // meanwhile elsewhere, each once.
  const sentAhead = useRef(0);
  const waiting = streaming ? Math.min(tailStart, blocks.length - 1) : tailStart;
  useEffect(() => {
    if (head === blocks.length) sentAhead.current = 0;
    const from = Math.max(head, sentAhead.current);
    if (!grew || waiting - from < PARSE_AHEAD_BLOCKS) return;
    sentAhead.current = from + parseAhead(blocks.slice(from, waiting));
  }, [grew, blocks, head, waiting]);
  // While the answer streams, its last block is still growing: a long one is drawn in pieces.
  const last = blocks.length - 1;
  const lastDrawn = head === blocks.length || tailStart <= last;
  const tail = streaming && lastDrawn ? tailForm(blocks[last]!) : null;
  const streamedLast = tail !== null && tail.kind !== "markdown";
  // In an answer that grew while shown, the view follows its end: blocks first drawn before its
  // end blocks are drawn out of view, and their code is highlighted once seen, as in older rows.
  const awayBefore = blocks.length - endBlocks;
  const away = (first: number) => (grew ? Math.max(0, Math.min(GROUP_SIZE, awayBefore - first)) : 0);
  const awayBox = grew ? scrollBox : undefined;
  const groups = [];
  for (let first = 0; first < blocks.length; first += GROUP_SIZE) {
    const end = Math.min(blocks.length, first + GROUP_SIZE);
    if (end <= head || first >= tailStart) {
      groups.push(
        <BlockGroup
          key={first}
          blocks={blocks.slice(first, streamedLast ? Math.min(end, last) : end)}
          first={first}
          away={away(first)}
          awayBox={awayBox}
        />,
      );
    } else if (first < head || end > tailStart) {
      const group = [];
      for (let index = first; index < end; index++) {
        const drawn = (index < head || index >= tailStart) && !(streamedLast && index === last);
        group.push(drawn ? blocks[index]! : null);
      }
      groups.push(<BlockGroup key={first} blocks={group} first={first} away={away(first)} awayBox={awayBox} />);
    }
  }
  return (
    <div data-slot="markdown" data-streaming={streaming || undefined} className="markdown">
      {groups}
      {streamedLast && tail && (
        <Fragment key="tail">
          {last > 0 && "\n"}
          <StreamingTail form={tail} />
        </Fragment>
      )}
    </div>
  );
}
