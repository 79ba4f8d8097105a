// Which implementation serves the bank: the native commands in the desktop host (when set up),
// else the paired local gateway in the web edition.
import { createBankGatewayClient, readGatewayConfig } from './gateway';
import { createNativeBankProvider, getBankStatus, hasNativeBridge } from './native';
import type { BankProvider } from './provider';

export async function chooseBankProvider(): Promise<BankProvider | null> {
  if (hasNativeBridge()) {
    try {
      return (await getBankStatus()).configured ? createNativeBankProvider() : null;
    } catch {
      return null;
    }
  }
  const config = await readGatewayConfig();
  return config ? createBankGatewayClient(config.baseUrl, config.deviceCode) : null;
}
