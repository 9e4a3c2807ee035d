import react from '@vitejs/plugin-react';
import { createServer, type Plugin } from 'vite';

const ROOT = '<div id="root"></div>';

// The page's first screen, rendered to HTML when the page is built and hydrated when it
// runs: the web view paints the shell as soon as the HTML and the style sheet are in,
// instead of after the whole script has been parsed and run. The fonts that first screen
// uses are preloaded, so they are in before that paint rather than swapped in after it.
export function prerenderShell(entry: string): Plugin {
  return {
    name: 'kadrilux-prerender-shell',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      async handler(html, context) {
        if (!html.includes(ROOT)) throw new Error(`index.html has no ${ROOT} to fill`);
        const server = await createServer({
          configFile: false,
          root: process.cwd(),
          plugins: [react()],
          appType: 'custom',
          logLevel: 'error',
          server: { middlewareMode: true, hmr: false, ws: false },
        });
        let markup: string;
        try {
          const { renderShell } = (await server.ssrLoadModule(entry)) as { renderShell: () => string };
          markup = renderShell();
        } finally {
          await server.close();
        }
        const fonts = Object.keys(context.bundle ?? {}).filter((name) => /\/inter-latin-(400|500|600)-normal-[^/]*\.woff2$/.test(name));
        return {
          html: html.replace(ROOT, `<div id="root">${markup}</div>`),
          tags: fonts.map((name) => ({
            tag: 'link',
            attrs: { rel: 'preload', as: 'font', type: 'font/woff2', href: `/${name}`, crossorigin: '' },
            injectTo: 'head' as const,
          })),
        };
      },
    },
  };
}
