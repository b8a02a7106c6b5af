// What a screen reader hears of an answer while it streams: one announcement per finished
// block (a paragraph, a list, a table, a heading: text up to a blank line; or a code block once
// its closing fence has come), the rest when the stream ends, then how it ended. Never a piece
// at a time, which would be read out word by word, or drowned by the next piece.
export const ANSWER_COMPLETE = "Answer complete";
export const ANSWER_STOPPED = "Stopped";
export const answerFailed = (errorText: string) => `Failed: ${errorText}`;

const FENCE = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const BLANK = /^[ \t]*$/;

type Fence = { marker: string; length: number };

/** The fence that `line` opens, if it opens one. */
function opening(line: string): Fence | null {
  const fence = FENCE.exec(line);
  if (!fence || (fence[1]![0] === "`" && fence[2]!.includes("`"))) return null;
  return { marker: fence[1]![0]!, length: fence[1]!.length };
}

/** Whether `line` closes the code block that `fence` opened. */
function closes(line: string, fence: Fence): boolean {
  const close = FENCE.exec(line);
  return close !== null && close[1]![0] === fence.marker && close[1]!.length >= fence.length && BLANK.test(close[2]!);
}

/**
 * Reads a growing answer: each call gives what has been finished since the last one. A block
 * ends where a line that starts in the first column follows a blank line, outside code; a code
 * block is finished once its closing fence line is complete. Each piece costs only the text it
 * added, however long the answer grows.
 */
export function createAnswerReader() {
  // Characters of the answer already said.
  let read = 0;
  // Start of the block being written, and of its first line not yet looked at in full.
  let blockStart = 0;
  let lineStart = 0;
  // Where to look for the end of that line: the text before has no line break.
  let searchFrom = 0;
  let previousBlank = false;
  let fence: Fence | null = null;

  const take = (text: string, end: number, out: string[]) => {
    if (end <= read) return;
    const spoken = speakableText(text.slice(read, end));
    read = end;
    if (spoken !== "") out.push(spoken);
  };

  // A line that starts in the first column after a blank line, outside code, begins a block:
  // the one before is finished. Its first character tells, before the line is complete.
  const beginsBlock = (text: string, at: number) =>
    fence === null && previousBlank && at > blockStart && at < text.length && !/[ \t\r\n]/.test(text[at]!);

  const grow = (text: string): string[] => {
    const out: string[] = [];
    for (;;) {
      if (beginsBlock(text, lineStart)) {
        take(text, lineStart, out);
        blockStart = lineStart;
      }
      const newline = text.indexOf("\n", Math.max(lineStart, searchFrom));
      if (newline === -1) {
        searchFrom = text.length;
        return out;
      }
      const line = text.slice(lineStart, newline).replace(/\r$/, "");
      if (fence) {
        if (closes(line, fence)) {
          fence = null;
          take(text, newline + 1, out);
        }
        previousBlank = false;
      } else {
        fence = opening(line);
        previousBlank = fence === null && BLANK.test(line);
      }
      lineStart = newline + 1;
      searchFrom = lineStart;
    }
  };

  return {
    /** The blocks that `text`, the answer so far, has finished since the last call. */
    grow,
    /** What is left of the finished answer `text`. */
    end(text: string): string[] {
      const out = grow(text);
      take(text, text.length, out);
      return out;
    },
  };
}

const HEADING = /^ {0,3}#{1,6}(?:[ \t]+|$)/;
const CLOSING_HASHES = /[ \t]+#+[ \t]*$/;
const QUOTE = /^ {0,3}>[ \t]?/;
const BULLET = /^([ \t]*)[-+*][ \t]+/;
const THEMATIC_BREAK = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/;
const TABLE_RULE = /^[ \t]*\|?(?:[ \t]*:?-+:?[ \t]*\|)+(?:[ \t]*:?-+:?[ \t]*)?\|?[ \t]*$/;

/** A block of Markdown as it reads aloud: its words without the marks around them. */
export function speakableText(block: string): string {
  const lines: string[] = [];
  let fence: { marker: string; length: number } | null = null;
  for (const raw of block.split("\n")) {
    const line = raw.replace(/\r$/, "");
    const marker = FENCE.exec(line);
    if (fence) {
      if (marker && marker[1]![0] === fence.marker && marker[1]!.length >= fence.length && BLANK.test(marker[2]!)) fence = null;
      else lines.push(line);
      continue;
    }
    if (marker && !(marker[1]![0] === "`" && marker[2]!.includes("`"))) {
      fence = { marker: marker[1]![0]!, length: marker[1]!.length };
      const language = /^\s*([\w+#.-]+)/.exec(marker[2]!)?.[1];
      lines.push(language ? `Code, ${language}:` : "Code:");
      continue;
    }
    if (THEMATIC_BREAK.test(line) || TABLE_RULE.test(line)) continue;
    let text = line.replace(QUOTE, "").replace(BULLET, "$1");
    if (HEADING.test(text)) text = text.replace(HEADING, "").replace(CLOSING_HASHES, "");
    if (/^[ \t]*\|/.test(text)) text = tableRow(text);
    lines.push(inlineText(text));
  }
  return lines.join(" ").replace(/\s+/g, " ").trim();
}

/** A table row's cells, separated as a list is read. */
function tableRow(line: string): string {
  return line
    .trim()
    .replace(/^\||\|$/g, "")
    .split(/(?<!\\)\|/)
    .map((cell) => cell.trim())
    .filter((cell) => cell !== "")
    .join(", ");
}

function inlineText(text: string): string {
  return text
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[([^\]]+)\]\([^)]*\)/g, "$1")
    .replace(/(`+)(.+?)\1/g, "$2")
    .replace(/(\*\*|__|~~)(?=\S)(.+?)(?<=\S)\1/g, "$2")
    .replace(/\*(?=\S)([^*]+?)(?<=\S)\*/g, "$1");
}
