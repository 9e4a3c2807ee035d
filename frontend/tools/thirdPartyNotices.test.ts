import { describe, expect, it } from 'vitest';
import { noticesText, packageFolder } from './thirdPartyNotices';

describe('packageFolder', () => {
  it.each([
    ['/app/node_modules/react/index.js', '/app/node_modules/react'],
    ['/app/node_modules/@fontsource/jetbrains-mono/400.css', '/app/node_modules/@fontsource/jetbrains-mono'],
    ['/app/node_modules/motion/node_modules/framer-motion/dist/x.mjs', '/app/node_modules/motion/node_modules/framer-motion'],
    ['\0/app/node_modules/react/jsx-runtime.js?commonjs-proxy', '/app/node_modules/react'],
    ['/app/src/main.tsx', null],
    ['/app/node_modules/@scope', null],
    ['\0vite/preload-helper.js', null],
  ])('%s → %s', (id, folder) => {
    expect(packageFolder(id)).toBe(folder);
  });
});

it('writes one block per package and says when a package carries no license file', () => {
  const text = noticesText([
    { name: 'a', version: '1.0.0', license: 'MIT', licenseText: 'MIT text' },
    { name: 'b', version: '2.0.0', license: 'OFL-1.1', licenseText: '' },
  ]);
  expect(text).toBe(
    'Name: a\nVersion: 1.0.0\nLicense: MIT\n\nMIT text\n\n---\n\nName: b\nVersion: 2.0.0\nLicense: OFL-1.1\n\n(no license file in the package)\n',
  );
});
