import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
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

describe('where the render dialog saves', () => {
  it('shows the output folder and changes it through the folder chooser', async () => {
    backend.on('TemplateService.GetOutputDir', () => '/home/ana/Videos/Kadrilux');
    backend.on('TemplateService.ChooseOutputDir', () => '/media/stock');
    render(<RenderDialog request={REQUEST} onClose={() => {}} />);
    const folder = screen.getByLabelText('Output folder');
    expect(await screen.findByText('/home/ana/Videos/Kadrilux')).toBe(folder);

    fireEvent.click(screen.getByRole('button', { name: 'Change...' }));
    expect(await screen.findByText('/media/stock')).toBe(folder);
    expect(backend.callsOf('TemplateService.ChooseOutputDir')).toEqual([[]]);
  });

  it.each([
    ['a saved copy says where it went', (): Promise<string> => Promise.resolve('/home/ana/Desktop/clip.mp4'), 'status', 'Copy saved: /home/ana/Desktop/clip.mp4'],
    ['a cancelled dialog says nothing', (): Promise<string> => Promise.resolve(''), null, null],
    ['a refused copy says why', (): Promise<string> => Promise.reject(new Error('clip.mp4 already exists in /tmp; choose another name')), 'alert', 'clip.mp4 already exists in /tmp; choose another name'],
  ] as const)('%s', async (_, answer, role, text) => {
    backend.on('TemplateService.Render', () => '/home/ana/Videos/Kadrilux/clip.mp4');
    backend.on('VideoService.SaveCopy', answer);
    render(<RenderDialog request={REQUEST} onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Render' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Save a copy' }));

    await waitFor(() => expect(backend.callsOf('VideoService.SaveCopy')).toEqual([['/home/ana/Videos/Kadrilux/clip.mp4']]));
    if (role) expect((await screen.findByRole(role)).textContent).toBe(text);
    else expect(screen.queryByRole('status') ?? screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByRole('link', { name: 'Save a copy' })).toBeNull();
  });
});
