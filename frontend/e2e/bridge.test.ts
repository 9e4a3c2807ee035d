import { expect, test } from './devhost';

test('the page loads from the devhost and a call travels the bridge', async ({ app }) => {
  await expect(app.getByRole('heading', { name: 'Kadrilux' })).toBeVisible();
  await expect(app.getByTestId('demo-state')).toHaveText('{"active":false}');
});

test('a native drop reaches the drop target it names', async ({ app, devhost }) => {
  await expect(app.getByTestId('drop-zone')).toBeVisible();
  await devhost.post('/_devhost/drop', {
    paths: ['/tmp/cover.png'],
    details: { x: 5, y: 5, id: '', classList: ['drop-zone'], attributes: { 'data-native-drop-id': 'placeholder' } },
  });
  await expect(app.getByTestId('drop-zone')).toHaveText('/tmp/cover.png');
});

test('the bridge refuses strangers', async ({ devhost }) => {
  const response = await fetch(`${devhost.origin}/_bridge/call`, {
    method: 'POST',
    body: JSON.stringify({ service: 'DemoService', method: 'GetState', args: [] }),
  });
  expect(response.status).toBe(403);
  const answer = await devhost.post('/_bridge/call', { service: 'DemoService', method: 'GetState', args: [] });
  expect(answer).toEqual({ ok: true, result: { active: false } });
});
