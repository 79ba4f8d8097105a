import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import noCycle from './tools/eslint-no-cycle.mjs';

export default tseslint.config(
  { ignores: ['.next/**', 'out/**', 'node_modules/**', 'next-env.d.ts', 'public/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    // Modules form no circle: app → features → components/platform → lib, one way.
    files: ['src/**/*.{ts,tsx}'],
    plugins: { local: noCycle },
    rules: { 'local/no-cycle': 'error' },
  },
  {
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    // The domain core stays free of UI, framework and host seams.
    files: ['src/lib/**/*.ts'],
    rules: {
      'no-restricted-imports': ['error', {
        patterns: [
          { group: ['react', 'react-dom', 'next', 'next/*'], message: 'The domain core must not depend on React or Next.' },
          { group: ['@/features/*', '@/components/*', '@/platform/*', '@/app/*'], message: 'The domain core must not import features, components, platform or routes.' },
        ],
      }],
    },
  },
  {
    // The UI kit and the host seams serve every feature and depend on none.
    files: ['src/components/**/*.{ts,tsx}', 'src/platform/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': ['error', {
        patterns: [{ group: ['@/features/*', '@/app/*'], message: 'Components and platform seams must not import features or routes.' }],
      }],
    },
  },
  {
    // Features are put together by the routes, never the other way round.
    files: ['src/features/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': ['error', {
        patterns: [{ group: ['@/app/*'], message: 'Features must not import routes.' }],
      }],
    },
  },
);
