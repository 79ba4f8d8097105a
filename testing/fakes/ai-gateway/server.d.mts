// Types of the fake AI gateway for the TypeScript tests that start it.
export interface FakeReply {
  status?: number;
  body?: unknown;
  /** A body that is not JSON. */
  raw?: string;
  delayMs?: number;
}

export interface FakeRequest {
  method: string;
  path: string;
  origin: string | null;
  headers: Record<string, string | string[] | undefined>;
  json?: { kind?: unknown; consent?: unknown; file?: { name?: unknown; mime?: unknown; data?: unknown } };
  file?: { name: string; mime: string; bytes: number; width?: number; height?: number };
}

export interface FakeAiGateway {
  code: string;
  url: string;
  requests: FakeRequest[];
  next: { health: FakeReply | null; extract: FakeReply | null };
  health: Record<string, unknown>;
  cors: boolean;
  today: { requests: number; requestLimit: number; documents: number; exhausted: boolean };
  close(): Promise<void>;
}

export function startFakeAiGateway(options?: { code?: string; port?: number }): Promise<FakeAiGateway>;
export function jpegSize(bytes: Uint8Array): { width: number; height: number } | null;
export function defaultHealth(): Record<string, unknown>;
export function defaultReceiptResult(): Record<string, unknown>;
