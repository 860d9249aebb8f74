// The page's lint rules: ESLint's and typescript-eslint's recommended sets, which the code
// follows. Run by scripts/lint.sh.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['dist/'] },
  {
    files: ['**/*.ts'],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    rules: {
      // The core's packed messages are marked with U+0001, which the page and its tests match.
      'no-control-regex': 'off',
    },
  },
);
