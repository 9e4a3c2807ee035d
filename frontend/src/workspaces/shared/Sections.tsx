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
