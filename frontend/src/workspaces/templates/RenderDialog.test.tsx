import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { BridgeError } from '../../bridge/errors';
import type { RenderRequest } from '../../services/templates';
import { installFakeBackend } from '../../test/fakeBackend';
import { RenderDialog } from './RenderDialog';

const backend = installFakeBackend();

const REQUEST: RenderRequest = {
  compositionId: 'TextOverlay',
  templateId: 'text-overlay',
  quality: 'fast',
  props: {},
  assets: {},
  outputName: 'out.mp4',
  codec: 'h264',
  width: 1080,
  height: 1920,
  fps: 30,
  durationInFrames: 90,
};

afterEach(() => {
  cleanup();
  backend.reset();
});

describe('the render dialog after a failed render', () => {
  // The words are the same in both rows: only the code tells a cancellation from a fault.
  it.each([
    ['a render cancelled from elsewhere (shutdown, another window) ends calmly', 'cancelled', true],
    ['any other failure is an error to act on', 'other', false],
  ] as const)('%s', async (_, code, calm) => {
    backend.on('TemplateService.Render', () => Promise.reject(new BridgeError('render cancelled', code)));
    render(<RenderDialog request={REQUEST} onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Render' }));

    const shown = await screen.findByRole(calm ? 'status' : 'alert');
    expect(shown.textContent).toMatch(calm ? /^Cancelled/ : /render cancelled/);
    expect(screen.queryByRole(calm ? 'alert' : 'status')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Try again' }) === null).toBe(calm);
    expect(screen.queryByRole('button', { name: 'Render again' }) !== null).toBe(calm);
  });
});
