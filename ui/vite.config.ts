import { defineConfig } from 'vitest/config';

// The page is served from the program's own table of files: one HTML file, one module script, one
// style sheet and the lazily loaded update panel, with hashed names under /assets/.
export default defineConfig({
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: false,
    assetsInlineLimit: 0,
    target: 'safari16',
  },
  test: {
    include: ['src/**/*.test.ts'],
    setupFiles: ['src/testing/setup.ts'],
  },
});
