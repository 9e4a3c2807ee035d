export type TabKey = 'image-to-video' | 'replace-audio' | 'ai-generate' | 'templates';

export const TABS: { key: TabKey; label: string }[] = [
  { key: 'image-to-video', label: 'Image + Audio' },
  { key: 'replace-audio', label: 'Replace Audio' },
  { key: 'ai-generate', label: 'AI Generate' },
  { key: 'templates', label: 'Templates' },
];
