// Lint rule: no module of src/ may reach itself again through its imports (type imports and dynamic
// imports count too). Other modules are read with the same parser and kept for the rest of the run.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parse } from '@typescript-eslint/parser';

const srcRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'src');
const endings = ['', '.ts', '.tsx', '/index.ts', '/index.tsx'];

/** The file an import names, or null for packages and anything outside src/. */
function resolveImport(fromFile, spec) {
  let base;
  if (spec.startsWith('@/')) base = path.join(srcRoot, spec.slice(2));
  else if (spec.startsWith('.')) base = path.resolve(path.dirname(fromFile), spec);
  else return null;
  for (const ending of endings) {
    const candidate = base + ending;
    if (candidate.startsWith(srcRoot) && fs.existsSync(candidate) && fs.statSync(candidate).isFile()) return candidate;
  }
  return null;
}

/** Import sources of a syntax tree with the node that names each. */
function importSources(ast) {
  const found = [];
  const visit = (node) => {
    if (!node || typeof node.type !== 'string') return;
    if ((node.type === 'ImportDeclaration' || node.type === 'ExportNamedDeclaration' || node.type === 'ExportAllDeclaration')
      && node.source && typeof node.source.value === 'string') {
      found.push({ spec: node.source.value, node });
    } else if (node.type === 'ImportExpression' && node.source?.type === 'Literal' && typeof node.source.value === 'string') {
      found.push({ spec: node.source.value, node });
    }
    for (const key of Object.keys(node)) {
      if (key === 'parent') continue;
      const child = node[key];
      if (Array.isArray(child)) child.forEach(visit);
      else if (child && typeof child === 'object') visit(child);
    }
  };
  visit(ast);
  return found;
}

const depsCache = new Map();

function dependencies(file) {
  const stat = fs.statSync(file, { throwIfNoEntry: false });
  if (!stat) return [];
  const cached = depsCache.get(file);
  if (cached && cached.mtimeMs === stat.mtimeMs) return cached.deps;
  let deps = [];
  try {
    const ast = parse(fs.readFileSync(file, 'utf8'), { jsx: file.endsWith('.tsx'), range: false, loc: false });
    deps = [...new Set(importSources(ast).map((s) => resolveImport(file, s.spec)).filter(Boolean))];
  } catch {
    deps = [];
  }
  depsCache.set(file, { mtimeMs: stat.mtimeMs, deps });
  return deps;
}

/** A path of modules from `start` back to `target`, or null. */
function pathBack(start, target) {
  const seen = new Set();
  const stack = [[start, [start]]];
  while (stack.length > 0) {
    const [file, trail] = stack.pop();
    if (file === target) return trail;
    if (seen.has(file)) continue;
    seen.add(file);
    for (const dep of dependencies(file)) stack.push([dep, [...trail, dep]]);
  }
  return null;
}

const noCycle = {
  meta: {
    type: 'problem',
    docs: { description: 'Forbid import cycles between modules of src/.' },
    schema: [],
    messages: { cycle: 'Import cycle: {{trail}}' },
  },
  create(context) {
    const file = path.resolve(context.filename);
    if (!file.startsWith(srcRoot)) return {};
    return {
      'Program:exit'(program) {
        const reported = new Set();
        for (const { spec, node } of importSources(program)) {
          const target = resolveImport(file, spec);
          if (!target || reported.has(target)) continue;
          const trail = pathBack(target, file);
          if (!trail) continue;
          reported.add(target);
          const names = [file, ...trail].map((f) => path.relative(srcRoot, f));
          context.report({ node, messageId: 'cycle', data: { trail: names.join(' → ') } });
        }
      },
    };
  },
};

export default { rules: { 'no-cycle': noCycle } };
