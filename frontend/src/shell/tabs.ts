export type TabKey = 'image-audio' | 'replace-audio' | 'ai-generate' | 'templates';

export const TABS: { key: TabKey; label: string }[] = [
  { key: 'image-audio', label: 'Image + Audio' },
  { key: 'replace-audio', label: 'Replace Audio' },
  { key: 'ai-generate', label: 'AI Generate' },
  { key: 'templates', label: 'Templates' },
];
