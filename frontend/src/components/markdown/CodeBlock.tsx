/// <reference types="react-syntax-highlighter" />
import { memo } from "react";
import SyntaxHighlighter from "react-syntax-highlighter/dist/esm/prism";
import oneDark from "react-syntax-highlighter/dist/esm/styles/prism/one-dark";
import { CopyButton } from "../CopyButton";
import { cachedTokenRenderer } from "./highlightRenderer";

// The theme draws the rest: padding, background, colours, line height, scrolling and its font.
export const BLOCK_STYLE = { margin: 0, borderRadius: "0.375rem", fontSize: "0.8125rem" };
export const renderTokens = cachedTokenRenderer(oneDark);

/**
 * Code highlighted for `language` in a block element; a language Prism lacks shows plain. Its
 * copy button, shown on hover or focus, copies `code` exactly.
 */
export const CodeBlock = memo(function CodeBlock({ language, code }: { language: string; code: string }) {
  return (
    <div data-slot="code-block-frame" className="group/code relative">
      <SyntaxHighlighter
        language={language}
        style={oneDark}
        PreTag="div"
        customStyle={BLOCK_STYLE}
        renderer={renderTokens}
        wrapLines={false}
        data-slot="code-block"
      >
        {code}
      </SyntaxHighlighter>
      <CopyButton
        text={code}
        label="Copy code"
        className="absolute top-1.5 right-1.5 bg-black/30 text-white/70 opacity-0 group-hover/code:opacity-100 hover:bg-black/50 hover:text-white focus-visible:opacity-100 data-[copied]:opacity-100"
      />
    </div>
  );
});
