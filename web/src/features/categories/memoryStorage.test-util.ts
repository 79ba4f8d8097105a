// In-memory stand-in for the browser's local storage, for tests.
export class MemoryStorage implements Storage {
  private data = new Map<string, string>();
  blocked = false;
  get length(): number {
    return this.data.size;
  }
  clear(): void {
    this.data.clear();
  }
  getItem(key: string): string | null {
    if (this.blocked) throw new Error('blocked');
    return this.data.has(key) ? (this.data.get(key) as string) : null;
  }
  key(index: number): string | null {
    return [...this.data.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.data.delete(key);
  }
  setItem(key: string, value: string): void {
    if (this.blocked) throw new Error('blocked');
    this.data.set(key, String(value));
  }
}
