/// <reference types="react-syntax-highlighter" />
// Draws the highlighter's token tree with the theme's inline styles, as the library's own
// renderer does, but works out each distinct class list's style once instead of scanning the
// whole theme for every token, which made long answers slow to draw.
import { createElement, type CSSProperties, type ReactNode } from "react";
import { createStyleObject } from "react-syntax-highlighter/dist/esm/create-element";

type Stylesheet = Record<string, CSSProperties>;

interface TokenNode {
  type: "element" | "text";
  value?: string | number;
  tagName?: unknown;
  properties?: { className?: string[] };
  children?: TokenNode[];
}

interface TokenProps {
  className: string | undefined;
  style: CSSProperties;
}

/** A renderer for the highlighter's `renderer` prop, for one theme. */
export function cachedTokenRenderer(stylesheet: Stylesheet) {
  // Class names the theme styles inline; the others stay on the element ("token" always does).
  const themed = new Set(Object.keys(stylesheet).flatMap((selector) => selector.split(".")));
  const byClassList = new Map<string, TokenProps>();

  const propsFor = (classNames: string[]): TokenProps => {
    const key = classNames.join(" ");
    let props = byClassList.get(key);
    if (!props) {
      const kept = classNames.filter((name) => name !== "token" && !themed.has(name));
      const className = [...(classNames.includes("token") ? ["token"] : []), ...kept].join(" ") || undefined;
      props = { className, style: createStyleObject(classNames, {}, stylesheet) };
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
