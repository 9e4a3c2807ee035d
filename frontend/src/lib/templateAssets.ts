// A template's values and its assets (local files by asset key), kept in step: a single
// file field stores its path under its own key, entry n of a list under "key.n", and the
// n-th asset of a list always belongs to the n-th entry.

export type Values = Record<string, unknown>;
export type Assets = Record<string, string>;
export type TemplateFiles = { values: Values; assets: Assets };

const entries = (values: Values, key: string): string[] => (Array.isArray(values[key]) ? (values[key] as string[]) : []);

export function setSingleFile(state: TemplateFiles, key: string, path: string | null): TemplateFiles {
  const values = { ...state.values };
  const assets = { ...state.assets };
  if (path) {
    values[key] = path;
    assets[key] = path;
  } else {
    delete values[key];
    delete assets[key];
  }
  return { values, assets };
}

export function setListEntry(state: TemplateFiles, key: string, n: number, path: string): TemplateFiles {
  const list = [...entries(state.values, key)];
  while (list.length <= n) list.push('');
  list[n] = path;
  return { values: { ...state.values, [key]: list }, assets: { ...state.assets, [`${key}.${n}`]: path } };
}

export function appendListEntry(state: TemplateFiles, key: string, path = ''): TemplateFiles {
  const n = entries(state.values, key).length;
  if (path) return setListEntry(state, key, n, path);
  return { ...state, values: { ...state.values, [key]: [...entries(state.values, key), ''] } };
}

// Removes entry n; the assets of later entries move down by one.
export function removeListEntry(state: TemplateFiles, key: string, n: number): TemplateFiles {
  const list = entries(state.values, key);
  const assets: Assets = {};
  for (const [assetKey, path] of Object.entries(state.assets)) {
    const index = listIndex(assetKey, key);
    if (index === null) assets[assetKey] = path;
    else if (index < n) assets[assetKey] = path;
    else if (index > n) assets[`${key}.${index - 1}`] = path;
  }
  return { values: { ...state.values, [key]: list.filter((_, i) => i !== n) }, assets };
}

function listIndex(assetKey: string, key: string): number | null {
  if (!assetKey.startsWith(`${key}.`)) return null;
  const rest = assetKey.slice(key.length + 1);
  return /^\d+$/.test(rest) ? Number(rest) : null;
}

// The properties sent with a render: the values, less those the assets stand for (a
// value under an asset key, or a non-empty list every entry of which has its asset).
export function renderProps(state: TemplateFiles): Values {
  const props: Values = {};
  for (const [key, value] of Object.entries(state.values)) {
    if (key in state.assets) continue;
    if (Array.isArray(value) && value.length > 0 && value.every((_, n) => `${key}.${n}` in state.assets)) continue;
    props[key] = value;
  }
  return props;
}
