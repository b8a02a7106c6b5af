// The library's style resolution for a token's class list, which its types leave out.
declare module "react-syntax-highlighter/dist/esm/create-element" {
  export function createStyleObject(
    classNames: string[],
    elementStyle?: import("react").CSSProperties,
    stylesheet?: Record<string, import("react").CSSProperties>,
  ): import("react").CSSProperties;
}
