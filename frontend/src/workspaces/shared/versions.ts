export type Version = { id: string; path: string; preview: string; label: string; prompt: string; created: number };

export function originalVersion(path: string, preview: string, now = Date.now()): Version {
  return { id: `v0-${now}`, path, preview, label: 'Original', prompt: '', created: now };
}

export function refinedVersion(path: string, preview: string, prompt: string, now = Date.now()): Version {
  return { id: `v-${now}`, path, preview, label: prompt, prompt, created: now };
}
