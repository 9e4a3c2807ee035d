// Records from the backend are completed with the defaults of their type: a missing or
// null field takes the default's value, so a partial answer never breaks a reader.
export function complete<T extends object>(defaults: T, raw: unknown): T {
  if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) return { ...defaults };
  const out: Record<string, unknown> = { ...(defaults as Record<string, unknown>) };
  for (const key of Object.keys(defaults)) {
    const value = (raw as Record<string, unknown>)[key];
    if (value !== undefined && value !== null) out[key] = value;
  }
  return out as T;
}

export function list<T>(raw: T[] | null | undefined): T[] {
  return Array.isArray(raw) ? raw : [];
}
