/// <reference types="react-syntax-highlighter" />
import { memo, useRef, type CSSProperties, type ReactNode, type RefObject } from "react";
import SyntaxHighlighter from "react-syntax-highlighter/dist/esm/prism";
import { CopyButton } from "../CopyButton";
import { codeTheme } from "./codeTheme";
import { cachedTokenRenderer } from "./highlightRenderer";
import { useHighlightWhenSeen } from "./highlightWhenSeen";
// The tokens' colours: a stylesheet the build makes from codeTheme (tokenStyles.ts).
import "virtual:code-tokens.css";

// The theme draws the rest: padding, background, colours, line height and scrolling. The
// header above supplies the top corners.
export const BLOCK_STYLE = {
  margin: 0,
  borderRadius: "0 0 0.375rem 0.375rem",
  fontSize: "0.8125rem",
};
export const renderTokens = cachedTokenRenderer(codeTheme);

/** The focus ring of a box that takes the focus so that the arrow keys can scroll it sideways. */
export const SCROLL_BOX_FOCUS = "outline-none focus-visible:ring-2 focus-visible:ring-ring/50";

/**
 * A code block's frame: a header naming the language, with a copy button that stays in view
 * while the block scrolls sideways and, for a long block, while the conversation scrolls.
 */
export function CodeFrame({
  language,
  code,
  children,
  frameRef,
  growing,
}: {
  language: string;
  code: string;
  children: ReactNode;
  frameRef?: RefObject<HTMLDivElement | null>;
  /** The block is still open and growing: the streaming cursor goes inside it (markdown.css). */
  growing?: boolean;
}) {
  return (
    <div ref={frameRef} data-slot="code-block-frame" data-growing={growing || undefined} className="rounded-md bg-[#282c34]">
      <div
        data-slot="code-block-header"
        className="sticky top-0 z-[1] flex items-center justify-between rounded-t-md border-b border-white/10 bg-[#21252b] py-0.5 pr-1 pl-3"
      >
        <span className="font-mono text-[11px] text-[#abb2bf]">{language}</span>
        <CopyButton
          text={code}
          label="Copy code"
          className="text-[#abb2bf] hover:bg-white/10 hover:text-white"
        />
      </div>
      {children}
    </div>
  );
}

/** The code element's props as the highlighter makes them for `language`. */
const codeTagProps = (language: string): { className: string; style: CSSProperties } => ({
  className: `language-${language}`,
  style: { ...codeTheme['code[class*="language-"]'], ...codeTheme[`code[class*="language-${language}"]`] },
});

/**
 * Code highlighted for `language` in a block element; a language Prism lacks shows plain. A
 * block drawn out of view may show plain at first, in the same box (see useHighlightWhenSeen).
 */
export const CodeBlock = memo(function CodeBlock({ language, code }: { language: string; code: string }) {
  const frame = useRef<HTMLDivElement>(null);
  const highlighted = useHighlightWhenSeen(frame);
  return (
    <CodeFrame language={language} code={code} frameRef={frame}>
      <SyntaxHighlighter
        // Plain text, with the code element the highlighter would give it.
        language={highlighted ? language : "text"}
        codeTagProps={highlighted ? undefined : codeTagProps(language)}
        style={codeTheme}
        PreTag="div"
        customStyle={BLOCK_STYLE}
        renderer={renderTokens}
        wrapLines={false}
        data-slot="code-block"
        // Focusable, so that the arrow keys scroll a long line into view.
        tabIndex={0}
        className={SCROLL_BOX_FOCUS}
      >
        {code}
      </SyntaxHighlighter>
    </CodeFrame>
  );
});
