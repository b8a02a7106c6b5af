/// <reference types="react-syntax-highlighter" />
import { memo } from "react";
import SyntaxHighlighter from "react-syntax-highlighter/dist/esm/prism";
import oneDark from "react-syntax-highlighter/dist/esm/styles/prism/one-dark";
import { cachedTokenRenderer } from "./highlightRenderer";

// The theme draws the rest: padding, background, colours, line height, scrolling and its font.
const BLOCK_STYLE = { margin: 0, borderRadius: "0.375rem", fontSize: "0.8125rem" };
const renderTokens = cachedTokenRenderer(oneDark);

/** Code highlighted for `language` in a block element; a language Prism lacks shows plain. */
export const CodeBlock = memo(function CodeBlock({ language, code }: { language: string; code: string }) {
  return (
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
  );
});
