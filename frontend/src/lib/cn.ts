import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";
import { MERGED_AHEAD } from "./mergedAhead";

/** Joins class lists; a later utility wins over an earlier one of the same kind. */
export function cn(...inputs: ClassValue[]): string {
  const joined = clsx(inputs);
  return MERGED_AHEAD.get(joined) ?? twMerge(joined);
}
