// Values derived from frozen objects (the store hands out only frozen plans), kept while the
// object lives, so that a page rendered twice or by several components computes them once.

export class KeptValues<K extends object, V> {
  private readonly byOwner = new WeakMap<K, Map<string, V>>();

  /** `perOwner`: entries kept per object; the oldest goes first. */
  constructor(private readonly perOwner = 16) {}

  /** The value for the owner and key, computed once while the owner is frozen and every time otherwise. */
  get(owner: K, key: string, compute: () => V): V {
    if (!Object.isFrozen(owner)) return compute();
    let kept = this.byOwner.get(owner);
    if (!kept) this.byOwner.set(owner, (kept = new Map()));
    if (kept.has(key)) return kept.get(key) as V;
    const value = compute();
    if (kept.size >= this.perOwner) kept.delete(kept.keys().next().value as string);
    kept.set(key, value);
    return value;
  }
}
