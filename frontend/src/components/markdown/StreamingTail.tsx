/// <reference types="react-syntax-highlighter" />
// The growing end of an answer while it streams. Drawing it means parsing it again at every
// frame, which for a long block (a code block of a thousand lines, a paragraph of one very long
// line) would cost more than a frame. Such blocks are drawn here in pieces of bounded size of
// which only the last one changes; once the answer is complete the block is drawn whole by the
// Markdown renderer, exactly.
import { memo, type ReactNode } from "react";
import SyntaxHighlighter from "react-syntax-highlighter/dist/esm/prism";
import { BLOCK_STYLE, CodeFrame, renderTokens } from "./CodeBlock";
import { codeTheme } from "./codeTheme";

/**
 * Lines highlighted together; a finished group is not highlighted again. Every redraw
 * highlights the last group again, so groups stay short.
 */
const LINES_PER_GROUP = 10;
/** Characters of a long line drawn together. */
const CHARS_PER_PIECE = 4096;
/** A tail shorter than this is cheap enough to draw whole at every frame. */
export const LONG_TAIL = 8192;

const OPEN_FENCE = /^( {0,3})(`{3,}|~{3,})([^\n]*)\n/;
const WORD = /^(\w+)/;

export type TailForm =
  | { kind: "code"; language: string | null; code: string }
  | { kind: "line"; text: string }
  | { kind: "markdown" };

/** How to draw the growing last block `text` of a streaming answer. */
export function tailForm(text: string): TailForm {
  const open = OPEN_FENCE.exec(text);
  if (open) {
    const [line, indent, marker, info] = open as unknown as [string, string, string, string];
    if (marker[0] === "`" && info.includes("`")) return { kind: "markdown" };
    const lines = text.slice(line.length).split("\n");
    const closing = new RegExp(`^ {0,3}${marker[0] === "`" ? "`" : "~"}{${marker.length},}[ \\t]*$`);
    // A closed block is finished: the renderer draws it once. An open one, however short, is
    // drawn here: highlighting it whole at every redraw would cost more with every line.
    if (lines.slice(0, -1).some((l) => closing.test(l))) return { kind: "markdown" };
    const strip = new RegExp(`^ {0,${indent.length}}`);
    const code = lines.map((l) => (indent ? l.replace(strip, "") : l)).join("\n");
    return { kind: "code", language: WORD.exec(info.trim())?.[1] ?? null, code };
  }
  // One long line of prose.
  const lineEnd = text.indexOf("\n");
  const oneLine = lineEnd === -1 || lineEnd >= text.trimEnd().length;
  if (text.length >= LONG_TAIL && oneLine && /^[^\s#>|*+\-=_`~\d<]/.test(text))
    return { kind: "line", text };
  return { kind: "markdown" };
}

/** Groups of `LINES_PER_GROUP` lines; only the last one changes as the code grows. */
function lineGroups(code: string): string[] {
  const groups: string[] = [];
  for (let start = 0; start < code.length; ) {
    let end = start;
    for (let n = 0; n < LINES_PER_GROUP; n++) {
      const lineEnd = code.indexOf("\n", end);
      if (lineEnd === -1) {
        end = code.length;
        break;
      }
      end = lineEnd + 1;
    }
    groups.push(code.slice(start, end));
    start = end;
  }
  return groups;
}

/** Pieces of a long line, cut at the first space after every `CHARS_PER_PIECE` characters. */
function linePieces(text: string): string[] {
  const pieces: string[] = [];
  for (let start = 0; start < text.length; ) {
    const space = text.indexOf(" ", start + CHARS_PER_PIECE);
    const end = space === -1 ? text.length : space + 1;
    pieces.push(text.slice(start, end));
    start = end;
  }
  return pieces;
}

const Bare = ({ children }: { children?: ReactNode }) => <>{children}</>;

// Each group is a block of its own, so that the lines of a finished group are not laid out
// again when the last group grows. A group's final line feed draws no empty line.
const GROUP_STYLE = { display: "block" } as const;

// The streaming cursor, at the end of the code's last line. An element of the last group rather
// than a `:last-child` rule: such a rule on the code's children makes the engine restyle every
// group, every token of the block, each time a group is added.
const Cursor = () => <span data-slot="streaming-cursor" aria-hidden="true" />;

const HighlightedGroup = memo(function HighlightedGroup({
  language,
  code,
  last,
}: {
  language: string;
  code: string;
  last: boolean;
}) {
  return (
    <span style={GROUP_STYLE}>
      <SyntaxHighlighter language={language} style={codeTheme} PreTag={Bare} CodeTag={Bare} renderer={renderTokens}>
        {code}
      </SyntaxHighlighter>
      {last && <Cursor />}
    </span>
  );
});

// Without the theme's faint text shadow while the block grows: drawing every glyph twice is
// much of what painting the scrolled code costs at each redraw. The finished block has it.
const NO_SHADOW = { textShadow: "none" } as const;
const PRE_STYLE = { ...codeTheme['pre[class*="language-"]'], ...BLOCK_STYLE, ...NO_SHADOW };
const CODE_STYLE = { ...codeTheme['code[class*="language-"]'], ...NO_SHADOW };

/** The growing last block of a streaming answer (see tailForm). */
export function StreamingTail({ form }: { form: Exclude<TailForm, { kind: "markdown" }> }) {
  if (form.kind === "line") {
    return (
      <p data-slot="streaming-tail">
        {linePieces(form.text).map((piece, i) => (
          <span key={i}>{piece}</span>
        ))}
      </p>
    );
  }
  if (form.language === null) {
    return (
      <pre data-slot="streaming-tail">
        <code data-slot="inline-code" className="rounded-sm bg-code-block px-1 py-0.5 font-mono text-sm text-text-primary">
          {form.code}
        </code>
      </pre>
    );
  }
  const language = form.language;
  const groups = lineGroups(form.code);
  return (
    <CodeFrame language={language} code={form.code} growing>
      <div data-slot="streaming-tail" style={PRE_STYLE}>
        <code className={`language-${language}`} style={CODE_STYLE}>
          {groups.map((code, i) => (
            <HighlightedGroup key={i} language={language} code={code} last={i === groups.length - 1} />
          ))}
          {groups.length === 0 && <Cursor />}
        </code>
      </div>
    </CodeFrame>
  );
}
