// The cloud service's settings, fixed when the application is built, and the rule that says
// whether they name a hosted project of the service.

export interface CloudServiceSettings {
  /** Project address without trailing slashes. */
  url: string;
  publishableKey: string;
}

/** Domain under which the service hosts its projects. */
export const cloudServiceDomain = 'supabase.co';
const publishableKeyPattern = /^sb_publishable_[A-Za-z0-9_]{31}$/;

export function normaliseProjectUrl(url: string): string {
  return url.trim().replace(/\/+$/, '');
}

/** True when the address is https on one host label under the service's domain (no path) and the key has the service's form. */
export function isCloudConfigured(settings: CloudServiceSettings): boolean {
  if (!settings.url || !settings.publishableKey) return false;
  if (!publishableKeyPattern.test(settings.publishableKey)) return false;
  const domain = cloudServiceDomain.replace(/\./g, '\\.');
  return new RegExp(`^https://[A-Za-z0-9-]+\\.${domain}$`).test(settings.url);
}

/** The build's settings (`NEXT_PUBLIC_SUPABASE_URL`, `NEXT_PUBLIC_SUPABASE_ANON_KEY`). */
export const cloudSyncConfig: CloudServiceSettings = {
  url: normaliseProjectUrl(process.env.NEXT_PUBLIC_SUPABASE_URL ?? ''),
  publishableKey: (process.env.NEXT_PUBLIC_SUPABASE_ANON_KEY ?? '').trim(),
};
