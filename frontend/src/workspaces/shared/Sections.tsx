import type { ReactNode } from 'react';

export function SidebarSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="sidebar__section" aria-label={title}>
      <h3 className="sidebar__title">{title}</h3>
      {children}
    </section>
  );
}

export function PreviewPlaceholder({ text }: { text: string }) {
  return <div className="preview__placeholder">{text}</div>;
}

// What the preview says while it has no picture: loading, the load failure, or what to do.
export function previewWaitText(visual: { loading: boolean; failure: string | null; file: { name: string } | null }, idle: string) {
  if (visual.loading && visual.file) return `Loading ${visual.file.name}...`;
  return visual.failure ?? idle;
}
