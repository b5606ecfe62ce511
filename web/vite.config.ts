import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';

// The native program embeds the build output under fixed keys, so every output
// file name is pinned here rather than hashed by the bundler.
const FIXED_NAMES: Record<string, string> = {
  'index.css': 'assets/index-CpByCaPZ.css',
  'agent_dialog.css': 'assets/aiHelp-CACR-uiP.css',
};

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/',
  publicDir: 'public',
  build: {
    modulePreload: false,
    cssCodeSplit: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index-wTHx5d6y.js',
        chunkFileNames: (chunk) => {
          if (chunk.name === 'agent_dialog') return 'assets/aiHelp-hWz1F6mv.js';
          throw new Error(`unexpected chunk ${chunk.name}: the page has one lazy module`);
        },
        assetFileNames: (asset) => {
          const name = asset.names[0] ?? '';
          const fixed = FIXED_NAMES[name];
          if (!fixed) throw new Error(`unexpected asset ${name}`);
          return fixed;
        },
      },
    },
  },
});
