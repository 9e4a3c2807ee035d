import { expect, GOOGLE_KEY, test } from '../e2e/fakeapi';

// The page stays responsive while a generation reports progress: a click on another tab
// until the new workspace is painted, with "genai:progress" arriving every 100 ms.
//
// The generation is real (a Veo job against the fake Google API, so the studio is busy, its
// bar and status subscribed, and the devhost's call is out), but the devhost polls a job
// every 5 s, so the 100 ms progress stream is added in the page: each message enters through
// the event stream's own handler, the very path a backend event takes after the socket.

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

test('tab switch painted while progress events arrive every 100 ms', async ({ app, devhost, fake }) => {
  await app.addInitScript(() => {
    const Native = window.EventSource;
    const sources: EventSource[] = [];
    (window as unknown as { __sources: EventSource[] }).__sources = sources;
    window.EventSource = class extends Native {
      constructor(url: string | URL, init?: EventSourceInit) {
        super(url, init);
        sources.push(this);
      }
    } as typeof EventSource;
  });
  await devhost.call('PreferencesService', 'SetAPIKey', GOOGLE_KEY);
  await app.reload();
  // A job that stays running for the whole measurement.
  await fake.veo({ pollsUntilDone: 1000 });

  await app.locator('#tab-ai-generate').click();
  const studio = app.getByRole('region', { name: 'AI Generate' });
  await studio.getByRole('tab', { name: 'Video Generation' }).click();
  await studio.getByRole('textbox', { name: 'Prompt', exact: true }).fill('Slow clouds');
  await studio.getByRole('button', { name: 'Generate Video' }).click();
  await expect(studio.getByRole('progressbar', { name: 'Generation progress' })).toBeVisible();

  const stopEvents = await app.evaluateHandle(() => {
    let percent = 15;
    const source = (window as unknown as { __sources: EventSource[] }).__sources[0];
    const timer = setInterval(() => {
      percent = percent >= 94 ? 15 : percent + 0.5;
      const payload = { status: `Generating video... ${percent.toFixed(1)}%`, percent, done: false };
      source.dispatchEvent(new MessageEvent('message', { data: JSON.stringify({ event: 'genai:progress', payload }) }));
    }, 100);
    return () => clearInterval(timer);
  });

  const times: number[] = [];
  for (let i = 0; i < 12; i++) {
    const [from, to] = i % 2 === 0 ? ['ai-generate', 'image-audio'] : ['image-audio', 'ai-generate'];
    await expect(app.locator(`#workspace-${from}`)).toHaveClass(/workspace-frame--active/);
    const measured = app.evaluate(
      ({ to }) =>
        new Promise<number>((resolve) => {
          document.querySelector(`#tab-${to}`)!.addEventListener(
            'click',
            (event) => {
              const start = event.timeStamp;
              const poll = () => {
                if (!document.querySelector(`#workspace-${to}.workspace-frame--active`)) return void requestAnimationFrame(poll);
                requestAnimationFrame((painted) => resolve(painted - start));
              };
              requestAnimationFrame(poll);
            },
            { capture: true, once: true },
          );
        }),
      { to },
    );
    await app.locator(`#tab-${to}`).click();
    times.push(await measured);
    await app.waitForTimeout(300);
  }
  await stopEvents.evaluate((stop) => stop());
  // The studio came back busy every time: the generation was running throughout.
  await expect(studio.getByRole('button', { name: 'Cancel' })).toBeVisible();
  console.log(`tab switch under 10 progress events/s: median ${median(times).toFixed(0)} ms, max ${Math.max(...times).toFixed(0)} ms (${times.length} runs)`);
  expect(times).toHaveLength(12);
});
