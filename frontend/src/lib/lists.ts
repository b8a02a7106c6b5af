/** Lists from the backend may arrive as null when empty. */
export const orEmpty = <T>(list: T[] | null | undefined): T[] => list ?? [];
