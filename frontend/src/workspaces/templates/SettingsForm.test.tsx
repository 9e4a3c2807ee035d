import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { MEDIA_TYPES } from '../../generated/mediaKinds';
import { installFakeBackend, stubLayout } from '../../test/fakeBackend';
import { TEMPLATES } from './definitions';
import { TemplateStudio } from './TemplateStudio';

const backend = installFakeBackend();
stubLayout();

beforeEach(() => {
  backend.on('PreferencesService.HasAPIKey', () => false);
  backend.on('PreferencesService.HasRunwayAPIKey', () => false);
  backend.on('VideoService.PickFile', () => Promise.reject(new Error('dialog cancelled')));
});
afterEach(() => {
  cleanup();
  backend.reset();
});

const fileFields = TEMPLATES.flatMap((template) =>
  template.fields.flatMap((field) => (field.kind === 'file' || field.kind === 'files' ? [[template.label, field.label, field.media] as const] : [])),
);

// What the render's validation takes, by the backend's own table: a chooser that offers
// more lets the user pick a file the render then refuses.
describe('template file choosers', () => {
  it.each(fileFields)('%s: %s offers only what the render takes', async (template, label, media) => {
    render(<TemplateStudio />);
    fireEvent.click(screen.getByRole('button', { name: template }));
    const zone = new RegExp(`^${label}( 1)?: drop file`);
    // A list field shows its first zone once an entry is added.
    if (!screen.queryByRole('button', { name: zone })) fireEvent.click(screen.getByRole('button', { name: `+ Add ${media}` }));
    fireEvent.click(screen.getByRole('button', { name: zone }));
    await waitFor(() => expect(backend.callsOf('VideoService.PickFile')).toHaveLength(1));
    const [, filter] = backend.callsOf('VideoService.PickFile')[0] as [string, string];
    const offered = [...filter.matchAll(/\*(\.[a-z0-9]+)/g)].map((match) => match[1]);
    const taken = MEDIA_TYPES.filter((type) => type.kind === media && type.takers.includes('templates')).map((type) => type.extension);
    expect(offered.length).toBeGreaterThan(0);
    expect(offered).toEqual(taken);
  });
});
