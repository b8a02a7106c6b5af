/// <reference types="react-syntax-highlighter" />
// Draws the highlighter's token tree with class names only: the tokens' colours come from the
// stylesheet made from the same theme (tokenStyles.ts). Each distinct class list's classes are
// worked out once; the library's own renderer scans the whole theme for every token.
import { createElement, type CSSProperties, type ReactNode } from "react";
import { tokenClassNames } from "./tokenStyles";

interface TokenNode {
  type: "element" | "text";
  value?: string | number;
  tagName?: unknown;
  properties?: { className?: string[] };
  children?: TokenNode[];
}

/** A renderer for the highlighter's `renderer` prop, for one theme. */
export function cachedTokenRenderer(theme: Record<string, CSSProperties>) {
  const classNamesOf = tokenClassNames(theme);
  const byClassList = new Map<string, { className: string | undefined }>();

  const propsFor = (classNames: string[]) => {
    const key = classNames.join(" ");
    let props = byClassList.get(key);
    if (!props) {
      props = { className: classNamesOf(classNames) };
      byClassList.set(key, props);
    }
    return props;
  };

  const draw = (node: TokenNode, key: number): ReactNode =>
    node.type === "text"
      ? node.value
      : createElement(
          node.tagName as string,
          { key, ...propsFor(node.properties?.className ?? []) },
          node.children?.map(draw),
        );

  return ({ rows }: { rows: TokenNode[] }): ReactNode => rows.map(draw);
}
