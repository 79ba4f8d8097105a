// Types of the fake AI extraction service for the TypeScript tests that start it.
export interface FakeReply { status?: number; body?: unknown; raw?: string; delayMs?: number }

export interface FakeRequest {
  method: string;
  path: string;
  origin: string | null;
  json?: { mode?: unknown; text?: unknown; consent?: unknown; file?: { name?: unknown; mime?: unknown; data?: unknown } };
  file?: { name: string; mime: string; bytes: number };
}

export interface FakeAiExtract {
  url: string;
  requests: FakeRequest[];
  next: { status: FakeReply | null; extract: FakeReply | null };
  status: Record<string, unknown>;
  findings: { field: string; value: string; evidence: string }[];
  close(): Promise<void>;
}

export function startFakeAiExtract(options?: { port?: number }): Promise<FakeAiExtract>;
export function defaultFindings(): { field: string; value: string; evidence: string }[];
