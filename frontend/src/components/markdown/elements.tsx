// How the elements of rendered Markdown are drawn where the defaults won't do: code, tables,
// links and images. Every address has already passed the scheme check (see Markdown.tsx).
import { ImageIcon } from "lucide-react";
import { isValidElement, useRef } from "react";
import type { Components } from "react-markdown";
import { cn } from "../../lib/cn";
import { CopyButton } from "../CopyButton";
import { CodeBlock, SCROLL_BOX_FOCUS } from "./CodeBlock";

const LANGUAGE = /language-(\w+)/;

const code: Components["code"] = ({ className, children, node: _node, ...props }) => {
  const language = LANGUAGE.exec(className ?? "")?.[1];
  if (language) return <CodeBlock language={language} code={String(children).replace(/\n$/, "")} />;
  return (
    <code
      data-slot="inline-code"
      className="rounded-sm bg-code-block px-1 py-0.5 font-mono text-sm text-text-primary"
      {...props}
    >
      {children}
    </code>
  );
};

// A highlighted block is a block of its own, not wrapped in a preformatted element.
const pre: Components["pre"] = ({ children, node: _node, ...props }) => {
  const child = Array.isArray(children) && children.length === 1 ? children[0] : children;
  if (isValidElement<{ className?: string }>(child) && LANGUAGE.test(child.props.className ?? "")) return child;
  // Focusable, like every box of the answer that scrolls sideways: the keys scroll it.
  return (
    <pre tabIndex={0} className={SCROLL_BOX_FOCUS} {...props}>
      {children}
    </pre>
  );
};

// Opened outside the page: the desktop shell hands http, https and mailto to the default browser.
const a: Components["a"] = ({ node: _node, ...props }) => <a {...props} target="_blank" rel="noreferrer noopener" />;

// An image never loads: its address could carry data off the machine. It shows as a link.
const img: Components["img"] = ({ src, alt, title }) => {
  const label = alt || (typeof src === "string" ? src : "") || "image";
  return (
    <a data-slot="image-link" href={typeof src === "string" ? src : ""} title={title} target="_blank" rel="noreferrer noopener">
      <ImageIcon className="mr-1 inline size-3.5 align-[-0.125em]" aria-hidden />
      {label}
    </a>
  );
};

/** A table's text as tab-separated lines, a row per line, as spreadsheets paste it. */
export function tableText(table: HTMLTableElement): string {
  return Array.from(table.rows, (row) =>
    Array.from(row.cells, (cell) => (cell.textContent ?? "").replace(/\s+/g, " ").trim()).join("\t"),
  ).join("\n");
}

// A table scrolls sideways in its own box, with a button that copies its text.
const table: Components["table"] = ({ node: _node, ...props }) => {
  const ref = useRef<HTMLTableElement>(null);
  return (
    <div data-slot="table-frame" className="group/table relative">
      <div tabIndex={0} className={cn("overflow-x-auto rounded-md border", SCROLL_BOX_FOCUS)}>
        <table ref={ref} {...props} />
      </div>
      <CopyButton
        text={() => (ref.current ? tableText(ref.current) : "")}
        label="Copy table"
        className="absolute top-1 right-1 border bg-surface opacity-0 group-hover/table:opacity-100 focus-visible:opacity-100 data-[copied]:opacity-100"
      />
    </div>
  );
};

export const markdownElements: Components = { code, pre, a, img, table };
