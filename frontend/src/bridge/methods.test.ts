import { afterEach, describe, expect, it, vi } from 'vitest';
import { backend } from './methods';

afterEach(() => vi.unstubAllGlobals());

// The generated functions are the page's only way to call the backend: each must send
// its service, its method and its arguments in order, as the method table reads them.
describe('generated call functions', () => {
  it.each([
    { name: 'no arguments', send: () => backend.VideoService.CancelJob(), call: ['VideoService', 'CancelJob', []] },
    { name: 'one', send: () => backend.VideoService.GetMediaInfo('/a.mp4'), call: ['VideoService', 'GetMediaInfo', ['/a.mp4']] },
    {
      name: 'several in order',
      send: () => backend.GenAIService.EditImage('/in.png', 'sky', '', { model: 'm', aspectRatio: '1:1', numResults: 1, negativePrompt: '', outputFormat: 'png', job: 'j1' }),
      call: ['GenAIService', 'EditImage', ['/in.png', 'sky', '', { model: 'm', aspectRatio: '1:1', numResults: 1, negativePrompt: '', outputFormat: 'png', job: 'j1' }]],
    },
    { name: 'a list', send: () => backend.DemoService.MarkUIReady(['a', 'b']), call: ['DemoService', 'MarkUIReady', [['a', 'b']]] },
  ])('sends $name', async ({ send, call: [service, method, args] }) => {
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ ok: true, result: 'answer' })));
    vi.stubGlobal('fetch', fetchMock);
    vi.stubGlobal('EventSource', class { onmessage = null; });
    await expect(send()).resolves.toBe('answer');
    expect(fetchMock).toHaveBeenCalledWith('/_bridge/call', expect.objectContaining({ body: JSON.stringify({ service, method, args }) }));
  });
});
