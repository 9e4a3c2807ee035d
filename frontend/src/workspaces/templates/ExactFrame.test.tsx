import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RenderRequest } from '../../services/templates';
import { installFakeBackend, stubLayout } from '../../test/fakeBackend';
import { TemplateStudio } from './TemplateStudio';

const backend = installFakeBackend();
// The preview frame is drawn only once its room has a size.
globalThis.ResizeObserver = class {
  constructor(private readonly report: ResizeObserverCallback) {}
  observe() {
    this.report([{ contentRect: { width: 720, height: 720 } } as ResizeObserverEntry], this as unknown as ResizeObserver);
  }
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;
stubLayout();

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

// A backend answer the test lets go of when it chooses.
function held<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((yes, no) => ((resolve = yes), (reject = no)));
  return { promise, resolve, reject };
}

const exactButton = () => screen.getByRole('button', { name: 'Exact frame' });
const shownFrame = () => screen.queryByRole('img', { name: 'Exact frame' });

beforeAll(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  // jsdom draws nothing; the live previews only need a context to exist.
  HTMLCanvasElement.prototype.getContext = (() => null) as unknown as HTMLCanvasElement['getContext'];
});
beforeEach(() => render(<TemplateStudio />));
afterEach(() => {
  cleanup();
  backend.reset();
});

describe('exact frame', () => {
  it('asks for the current request at the chosen frame and lays the picture over the preview', async () => {
    const answer = held<string>();
    backend.on('TemplateService.RenderPreviewFrame', () => answer.promise);
    fireEvent.change(screen.getByRole('slider', { name: 'Frame time' }), { target: { value: '1.3' } });
    expect(screen.getByTestId('exact-frame-time').textContent).toBe('1.30s');
    fireEvent.click(exactButton());

    expect(await screen.findByRole('status')).toHaveProperty('textContent', 'Rendering the exact frame…');
    expect(exactButton()).toHaveProperty('disabled', true);
    const [[request, seconds]] = backend.callsOf('TemplateService.RenderPreviewFrame') as [[RenderRequest, number]];
    expect(seconds).toBeCloseTo(39 / 30, 9);
    expect(request).toMatchObject({ templateId: 'TextOverlay', width: 1080, height: 1080, fps: 30, durationInFrames: 150 });
    expect(request.props.text).toBe('Make videos\nwith Kadrilux');

    await act(async () => answer.resolve(PNG));
    expect(shownFrame()?.getAttribute('src')).toBe(PNG);
    expect(exactButton()).toHaveProperty('disabled', false);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each([
    ['a value', () => fireEvent.change(screen.getByRole('textbox', { name: 'Text' }), { target: { value: 'Other words' } })],
    ['the frame time', () => fireEvent.change(screen.getByRole('slider', { name: 'Frame time' }), { target: { value: '0.5' } })],
    ['the format', () => fireEvent.click(screen.getByRole('button', { name: '9:16' }))],
  ])('takes the picture away when %s changes', async (_, change) => {
    backend.on('TemplateService.RenderPreviewFrame', () => PNG);
    fireEvent.click(exactButton());
    expect(await screen.findByRole('img', { name: 'Exact frame' })).toBeTruthy();
    change();
    expect(shownFrame()).toBeNull();
  });

  it("shows the backend's error as the studio shows others", async () => {
    backend.on('TemplateService.RenderPreviewFrame', () => {
      throw new Error('asset "imagePath" must be a readable regular file');
    });
    fireEvent.click(exactButton());
    expect(await screen.findByText('asset "imagePath" must be a readable regular file')).toBeTruthy();
    expect(shownFrame()).toBeNull();
  });

  it('drops the answer to an ask that the settings have moved past, and its cancellation', async () => {
    const first = held<string>();
    const second = held<string>();
    const answers = [first, second];
    backend.on('TemplateService.RenderPreviewFrame', () => answers.shift()!.promise);
    fireEvent.click(exactButton());
    fireEvent.change(screen.getByRole('slider', { name: 'Frame time' }), { target: { value: '0.5' } });
    fireEvent.click(exactButton());
    expect(backend.callsOf('TemplateService.RenderPreviewFrame').map(([, at]) => at)).toEqual([2.5, 0.5]);

    await act(async () => first.reject(new Error('preview frame cancelled')));
    expect(screen.queryByText('preview frame cancelled')).toBeNull();
    expect(screen.getByRole('status')).toBeTruthy(); // the newer ask is still loading
    await act(async () => second.resolve(PNG));
    expect(shownFrame()?.getAttribute('src')).toBe(PNG);
  });
});
