import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import type { Plugin } from 'vite';

export type BundledPackage = { name: string; version: string; license: string; licenseText: string };

const NODE_MODULES = '/node_modules/';

// The package folder a bundled module came from: the innermost node_modules entry on its
// path (scoped names take two components). Modules of the page itself have none.
export function packageFolder(moduleId: string): string | null {
  const file = moduleId.replace(/^\0/, '').split('?')[0];
  const at = file.lastIndexOf(NODE_MODULES);
  if (at < 0) return null;
  const parts = file.slice(at + NODE_MODULES.length).split('/');
  const depth = parts[0].startsWith('@') ? 2 : 1;
  if (parts.length <= depth) return null;
  return file.slice(0, at + NODE_MODULES.length) + parts.slice(0, depth).join('/');
}

function readPackage(folder: string): BundledPackage {
  const manifest = JSON.parse(readFileSync(path.join(folder, 'package.json'), 'utf8'));
  const licenseFile = readdirSync(folder).find((name) => /^(licen[cs]e|copying)(\.|$)/i.test(name));
  return {
    name: manifest.name,
    version: manifest.version,
    license: typeof manifest.license === 'string' ? manifest.license : 'UNKNOWN',
    licenseText: licenseFile ? readFileSync(path.join(folder, licenseFile), 'utf8').trim() : '',
  };
}

export function noticesText(packages: BundledPackage[]): string {
  return packages
    .map((p) => [`Name: ${p.name}`, `Version: ${p.version}`, `License: ${p.license}`, '', p.licenseText || '(no license file in the package)'].join('\n'))
    .join('\n\n---\n\n')
    .concat('\n');
}

// Writes the notices of every package whose code or style sheets ended up in the page,
// including packages that bring only CSS and fonts (their modules render no JavaScript,
// which is why notice generators that count rendered code leave them out).
export function thirdPartyNotices(): Plugin {
  return {
    name: 'kadrilux-third-party-notices',
    apply: 'build',
    generateBundle(_options, bundle) {
      const folders = new Set<string>();
      for (const output of Object.values(bundle)) {
        if (output.type !== 'chunk') continue;
        for (const id of output.moduleIds) {
          const folder = packageFolder(id);
          if (folder) folders.add(folder);
        }
      }
      const packages = [...folders].map(readPackage).sort((a, b) => a.name.localeCompare(b.name));
      this.emitFile({ type: 'asset', fileName: 'legal/THIRD_PARTY_NOTICES.txt', source: noticesText(packages) });
      const inventory = packages.map(({ name, version, license }) => ({ name, version, license }));
      this.emitFile({ type: 'asset', fileName: 'legal/inventory.json', source: JSON.stringify(inventory, null, 2) + '\n' });
    },
  };
}
