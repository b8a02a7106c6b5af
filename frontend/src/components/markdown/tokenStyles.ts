// A code token's colour, weight and style come from class rules of one stylesheet, made from the
// theme when the page is built (plugins/codeTokenStyles.ts), instead of an inline style on every
// token: the engine then keeps no declaration block per token, and tokens of the same kind share
// their style. The classes a token keeps are chosen so that the stylesheet draws it exactly as
// the highlighter's inline style did.
import type { CSSProperties } from "react";

type Theme = Record<string, CSSProperties>;

/** The id under which the stylesheet is imported; the build makes its text (tokenStylesheet). */
export const TOKEN_STYLESHEET_ID = "virtual:code-tokens.css";

// The highlighter styles a token by the theme entries named after its own classes; the other
// entries (`pre[class*="language-"]`, `.language-css .token.selector`, …) never reach a token.
const ONE_CLASS = /^[a-z][\w-]*$/i;
const CLASS_COMPOUND = /^[a-z][\w-]*(\.[\w-]+)+$/i;

/** The theme's entries for a single token class, in the theme's order. */
function tokenRules(theme: Theme): [string, CSSProperties][] {
  return Object.entries(theme).filter(([selector]) => {
    // The highlighter would merge these after the single classes, in an order a stylesheet cannot
    // follow; no theme of ours has one.
    if (CLASS_COMPOUND.test(selector)) throw new Error(`code theme: no rule for the class compound ${selector}`);
    return ONE_CLASS.test(selector);
  });
}

/**
 * A style's declarations as the engine took them from the inline style: React names properties
 * in hyphens, and one the engine's style object does not know (One Dark's `Opacity`, capitalised)
 * never took effect, so it is left out.
 */
export function tokenDeclarations(style: CSSProperties): [string, string][] {
  return Object.entries(style).flatMap(([name, value]): [string, string][] => {
    const property = name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`).replace(/^ms-/, "-ms-");
    if (property.startsWith("-") && !/^-(webkit|moz|ms)-/.test(property)) return [];
    return [[property, String(value)]];
  });
}

/** The stylesheet's text: one rule per token class the theme styles, in the theme's order. */
export function tokenStylesheet(theme: Theme): string {
  const rules = tokenRules(theme).flatMap(([name, style]) => {
    const declarations = tokenDeclarations(style).map(([property, value]) => `${property}: ${value};`);
    return declarations.length ? [`.token.${name} { ${declarations.join(" ")} }`] : [];
  });
  return `${rules.join("\n")}\n`;
}

// The highlighter's inline style took the theme's entries for only the first four of a token's
// classes ("token" aside); a token nested in others has theirs before its own.
const STYLED_CLASSES = 4;

/**
 * The class attribute of a token with the highlighter's class list `classNames`. The inline style
 * merged the theme's entries for the token's first classes in their order, the last one winning;
 * a stylesheet lets the later rule win instead. So a class whose every property a later one of
 * those classes sets is left off, and so are the classes the theme styled in no other way, as the
 * highlighter leaves them off. The rest keep their order, "token" first.
 */
export function tokenClassNames(theme: Theme): (classNames: string[]) => string | undefined {
  const rules = new Map(tokenRules(theme));
  const themed = new Set(Object.keys(theme).flatMap((selector) => selector.split(".")));
  return (classNames) => {
    const own = classNames.filter((name) => name !== "token");
    const styled = own.slice(0, STYLED_CLASSES);
    const setLater = (i: number, property: string) =>
      styled.slice(i + 1).some((later) => rules.get(later)?.[property as keyof CSSProperties] !== undefined);
    const kept = own.filter((name, i) => {
      const style = i < STYLED_CLASSES ? rules.get(name) : undefined;
      if (style) return Object.keys(style).some((property) => !setLater(i, property));
      return !themed.has(name);
    });
    return [...(classNames.includes("token") ? ["token"] : []), ...kept].join(" ") || undefined;
  };
}
