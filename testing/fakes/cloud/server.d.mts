export interface CloudFakeState {
  accessTokenSeconds: number;
  confirmEmail: boolean;
  recoverStatus: number;
  recoveries: { email: string; redirectTo: string | null }[];
  requests: { method: string; path: string; search: string; prefer: string | null }[];
}

export interface QueryClient {
  query(sql: string, values?: unknown[]): Promise<{ rows: Record<string, unknown>[]; rowCount: number | null }>;
}

export interface CloudFake {
  url: string;
  key: string;
  state: CloudFakeState;
  pool: QueryClient;
  asUser<T>(userId: string, work: (client: QueryClient) => Promise<T>): Promise<T>;
  close(): Promise<void>;
}

export function startCloudFake(options?: { key?: string; accessTokenSeconds?: number; confirmEmail?: boolean }): Promise<CloudFake>;
