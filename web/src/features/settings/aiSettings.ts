// The AI service card's rules: the preferred scanner mode and which gateway addresses the app can reach.
import { labelTable, tr } from '@/lib/i18n';
import { defaultAiGatewayUrl, isAllowedGatewayUrl } from '@/features/ai';

export const aiProviderPrefKey = 'vellanorda-ai-provider-pref';

export const aiProviderIds = ['local', 'gemini', 'mistral', 'openai'] as const;
export type AiProviderChoice = (typeof aiProviderIds)[number];

export const aiProviderLabels = labelTable<AiProviderChoice>({
  local: ['Auf diesem Gerät (kostenlos, ohne Internet)', 'On this device (free, no internet)'],
  gemini: ['Google Gemini Flash-Lite (Gratis-Kontingent / ~0,02 ct pro Bild)', 'Google Gemini Flash-Lite (free quota / ~0.02 ct per image)'],
  mistral: ['Mistral Small Multimodal (EU / Frankreich · ~0,03 ct pro Bild)', 'Mistral Small Multimodal (EU / France · ~0.03 ct per image)'],
  openai: ['OpenAI GPT-4.1-mini / GPT-6-luna (~0,04 ct pro Bild)', 'OpenAI GPT-4.1-mini / GPT-6-luna (~0.04 ct per image)'],
});

export function isAiProviderChoice(value: unknown): value is AiProviderChoice {
  return typeof value === 'string' && (aiProviderIds as readonly string[]).includes(value);
}

/** The stored preference; `gemini` while nothing valid is stored or storage is blocked. */
export function readAiProviderPref(storage: Pick<Storage, 'getItem'> | null): AiProviderChoice {
  try {
    const value = storage?.getItem(aiProviderPrefKey);
    return isAiProviderChoice(value) ? value : 'gemini';
  } catch {
    return 'gemini';
  }
}

/** Stores the preference; a storage failure is ignored (the preference only informs the user). */
export function storeAiProviderPref(storage: Pick<Storage, 'setItem'> | null, choice: AiProviderChoice): void {
  try {
    storage?.setItem(aiProviderPrefKey, choice);
  } catch {
    /* only informative */
  }
}

export function aiProviderPrefMessage(choice: AiProviderChoice): string {
  if (choice === 'local') return tr('Fotos werden auf diesem Gerät gelesen und verlassen es nicht.', 'Photos are read on this device and never leave it.');
  return tr(
    `Bevorzugter Anbieter gespeichert (${choice}). Starte das lokale Gateway mit VELLANORDA_AI_PROVIDER=${choice}.`,
    `Preferred provider saved (${choice}). Start the local gateway with VELLANORDA_AI_PROVIDER=${choice}.`,
  );
}

/**
 * Gateway origins the app's content security policy lets the page connect to: the desktop host's
 * connect-src, which the web edition's headers repeat. Any other address would be blocked by the
 * window itself, after the user had been told it was fine.
 */
export const reachableGatewayOrigins: readonly string[] = [defaultAiGatewayUrl];

/** The address as it is stored and called: trimmed, without trailing slashes. */
export function gatewayAddress(text: string): string {
  return text.trim().replace(/\/+$/, '');
}

/** Why the address cannot be used, or null when the app can reach it. */
export function gatewayAddressProblem(text: string): string | null {
  const address = gatewayAddress(text);
  const invalid = tr(`Adresse ungültig. Lokal: ${defaultAiGatewayUrl}`, `Invalid address. Local: ${defaultAiGatewayUrl}`);
  if (!isAllowedGatewayUrl(address)) return invalid;
  const url = new URL(address);
  if (url.username || url.password || url.search || url.hash) return invalid;
  if (!reachableGatewayOrigins.includes(url.origin)) {
    return tr(
      `VELLANORDA kann diese Adresse nicht erreichen: Die Sicherheitsregeln der App erlauben für den KI-Dienst nur ${reachableGatewayOrigins.join(', ')}. Starte das Gateway auf diesem Gerät unter dieser Adresse.`,
      `VELLANORDA cannot reach this address: the app’s security rules allow the AI service only at ${reachableGatewayOrigins.join(', ')}. Start the gateway on this device at that address.`,
    );
  }
  return null;
}

export const minAccessCodeLength = 32;

export function accessCodeProblem(code: string): string | null {
  return code.trim().length < minAccessCodeLength
    ? tr('Bitte den Zugangscode vom PC einfügen (ai-key.ps1 token).', 'Please paste the access code from the PC (ai-key.ps1 token).')
    : null;
}
