import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import './fonts.css';
import './index.css';
import { App } from './App';
import { ErrorScreen } from './components/ErrorScreen';

const root = document.getElementById('root');
if (!root) throw new Error('element "root" not found in index.html');

createRoot(root).render(
  <StrictMode>
    <ErrorScreen>
      <BrowserRouter>
        <App />
      </BrowserRouter>
    </ErrorScreen>
  </StrictMode>,
);
